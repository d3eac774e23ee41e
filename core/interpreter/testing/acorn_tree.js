// Reads one expression per line from standard input, parses it with acorn
// and prints the fully parenthesised tree in the form of the core's
// `debug_text`, or "FAULT", one line each.
'use strict';
const acorn = require('acorn');
const readline = require('readline');

function literal(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'number') return Object.is(value, -0) ? '0' : String(value);
  return String(value);
}

// A parenthesised index is computed, as in the core's language; only bare
// digits are a literal index.
function path(node) {
  if (node.type === 'ParenthesizedExpression') return path(node.expression);
  if (node.type === 'Identifier') return node.name;
  if (node.type !== 'MemberExpression') throw new Error('not a path: ' + node.type);
  const object = path(node.object);
  if (!node.computed) return object + '.' + node.property.name;
  const key = node.property;
  if (key.type === 'Literal' && typeof key.value === 'number' && Number.isInteger(key.value) && key.value >= 0 &&
      /^[0-9]+$/.test(key.raw)) {
    return object + '[' + key.value + ']';
  }
  return object + '[(' + tree(key) + ')]';
}

function tree(node) {
  switch (node.type) {
    case 'ParenthesizedExpression':
      return tree(node.expression);
    case 'Literal':
      return literal(node.value);
    case 'Identifier':
    case 'MemberExpression':
      return path(node);
    case 'UnaryExpression':
      if (node.operator === '-' && node.argument.type === 'Literal' && typeof node.argument.value === 'number' &&
          node.argument.start === node.start + 1) {
        return literal(-node.argument.value);
      }
      if (node.operator === '!') return '(!' + tree(node.argument) + ')';
      throw new Error('unary ' + node.operator);
    case 'BinaryExpression':
    case 'LogicalExpression':
      return '(' + tree(node.left) + ' ' + node.operator + ' ' + tree(node.right) + ')';
    case 'ConditionalExpression':
      return '(' + tree(node.test) + ' ? ' + tree(node.consequent) + ' : ' + tree(node.alternate) + ')';
    default:
      throw new Error('node ' + node.type);
  }
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  try {
    // Wrapped in parentheses so that the whole line must be one expression.
    const program = acorn.parse('(' + line + '\n)', { ecmaVersion: 2022, preserveParens: true });
    if (program.body.length !== 1 || program.body[0].type !== 'ExpressionStatement') throw new Error('statements');
    console.log(tree(program.body[0].expression));
  } catch (error) {
    console.log('FAULT');
  }
});
